// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Makes the forms known to assistive technology as what they are: a form
// marked as an alert has the role of a message box's window, so a screen
// reader reads its message when it appears; other forms keep Qt's own
// interface. A button reports itself not enabled while its window's press
// gate holds presses back. Safe to call more than once.
void installFormAccessibility();
