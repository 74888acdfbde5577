// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

// Writes bytes to path, replacing what was there; when it cannot, says why
// in *why.
inline bool writeFile(const QString &path, const QByteArray &bytes, QString *why)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush())
        return true;
    *why = path + ": " + file.errorString();
    return false;
}

// The whole of a file, or nothing while there is none; one that is there
// but cannot be read fails the running test, saying why.
inline QByteArray readIfThere(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        QTest::qFail(qPrintable(path + ": " + file.errorString()), __FILE__, __LINE__);
        return {};
    }
    return file.readAll();
}

// Standard error, fd 2 itself, into a file while it lives: what the process
// writes there, Qt's messages and the program's lines alike. A test checks
// isCapturing() first, and fails with errorString() when it is not.
class StderrCapture
{
public:
    StderrCapture()
    {
        if (!m_file.open()) {
            m_error = m_file.errorString();
            return;
        }
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        if (m_saved < 0 || ::dup2(m_file.handle(), STDERR_FILENO) < 0)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~StderrCapture() { lines(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    bool isCapturing() const { return m_error.isEmpty(); }
    QString errorString() const { return "standard error not captured: " + m_error; }

    // What was written, line by line; standard error is the process's own
    // again from the first call on. A file that cannot be read back gives a
    // line that says so, which no test expects.
    QStringList lines()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
            if (m_file.seek(0))
                m_lines = QString::fromLocal8Bit(m_file.readAll()).split(u'\n', Qt::SkipEmptyParts);
            else
                m_lines = QStringList{"standard error not read back: " + m_file.errorString()};
        }
        return m_lines;
    }

private:
    QTemporaryFile m_file;
    QString m_error;
    int m_saved = -1;
    QStringList m_lines;
};
