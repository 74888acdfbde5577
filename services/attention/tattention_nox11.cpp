// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// Built where Qt has no X: the generic backend serves every platform.

#include "tattentionbackend.h"

std::unique_ptr<TAttention::Backend> makeX11AttentionBackend()
{
    return nullptr;
}
