// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QString;
class QWidget;

// A message box over parent, its text shown as typed, titled with the
// application's name; it returns once the box is closed.
void ShowMessage(const QString &text, QWidget *parent = nullptr);

// The same, with the icon of an error.
void ShowError(const QString &text, QWidget *parent = nullptr);
