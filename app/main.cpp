// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "program.h"
#include "sessionbus.h"
#include "tform1.h"
#include "tform2.h"
#include "tpower.h"

#include <csignal>

// The command line is not read, nor the environment, beyond what Qt and
// libdbus read.
int main()
{
    // A write to a pipe whose reader has left (standard error piped to a
    // program that ended) fails with EPIPE instead of ending the alarm clock.
    std::signal(SIGPIPE, SIG_IGN);
    SessionBus::noAutolaunch(); // before Qt's first D-Bus call
    Program application;
    application.CreateForm(Form1); // the first form is the main form
    application.CreateForm(Form2);
    const int status = application.Run();
    TPower::instance().end(); // no wake-up, cookie or inhibitor left behind
    return status;
}
