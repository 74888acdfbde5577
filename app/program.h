// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tapplication.h"

// budilnik's application object: TApplication as the program runs it. Qt
// is given only the program's name, so no command-line option can change
// the program; the display is opened with the start-up diagnostics in
// place; the program's name, id, icon, font and texts are set; and the
// services the components leave to the program are installed: each form's
// input guard and how the forms appear to assistive technology.
class Program : public TApplication
{
    Q_OBJECT

public:
    Program();
};
