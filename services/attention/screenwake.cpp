// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "screenwake.h"

#include "locknotice.h"
#include "xscreen.h"

namespace ScreenWake {
void alertShown(const QString &message)
{
    XScreen::wake();
    LockNotice::instance().alertShown(message);
}

void alertAcknowledged()
{
    LockNotice::instance().alertAcknowledged();
}
} // namespace ScreenWake
