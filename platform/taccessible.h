// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Makes the forms known to assistive technology as what they are. A form
// marked as an alert has the role of a message box's window, and its labels'
// text as its description, so a screen reader reads the message when the
// window appears; other forms keep Qt's own interface. Safe to call more
// than once.
void installFormAccessibility();
