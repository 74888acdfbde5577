// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// Stands in for libcanberra.so.0 in the sound tests: plays nothing, appends
// each call to the file named by FAKE_CANBERRA_LOG, and fails one step once
// when FAKE_CANBERRA_FAIL_ONCE names it: "create", "play" (at once) or
// "done" (reported through the finish callback).
#include <canberra.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

struct ca_context
{
};

struct ca_proplist
{
    std::map<std::string, std::string> values;
};

namespace {

std::mutex logLock;

void log(const std::string &line)
{
    std::lock_guard lock(logLock);
    if (const char *path = std::getenv("FAKE_CANBERRA_LOG")) {
        if (std::FILE *file = std::fopen(path, "a")) {
            std::fputs((line + '\n').c_str(), file);
            std::fclose(file);
        }
    }
}

// Key=value pairs, tab-separated: values may hold spaces.
std::string describe(const ca_proplist *properties)
{
    std::string text;
    if (properties)
        for (const auto &[key, value] : properties->values)
            text += '\t' + key + '=' + value;
    return text;
}

bool failsNow(const char *step)
{
    static std::map<std::string, bool> failed;
    std::lock_guard lock(logLock);
    const char *wanted = std::getenv("FAKE_CANBERRA_FAIL_ONCE");
    if (!wanted || std::strcmp(wanted, step) != 0 || failed[step])
        return false;
    failed[step] = true;
    return true;
}

} // namespace

extern "C" {

int ca_context_create(ca_context **context)
{
    log("create");
    if (failsNow("create"))
        return CA_ERROR_NODRIVER;
    *context = new ca_context;
    return CA_SUCCESS;
}

int ca_context_destroy(ca_context *context)
{
    log("destroy");
    delete context;
    return CA_SUCCESS;
}

int ca_context_change_props_full(ca_context *, ca_proplist *properties)
{
    log("change_props" + describe(properties));
    return CA_SUCCESS;
}

int ca_context_cancel(ca_context *, uint32_t id)
{
    log("cancel " + std::to_string(id));
    return CA_SUCCESS;
}

int ca_context_play_full(ca_context *context, uint32_t id, ca_proplist *properties, ca_finish_callback_t done,
                         void *data)
{
    log("play " + std::to_string(id) + describe(properties));
    if (failsNow("play"))
        return CA_ERROR_NOTAVAILABLE;
    if (done)
        done(context, id, failsNow("done") ? CA_ERROR_IO : CA_SUCCESS, data);
    return CA_SUCCESS;
}

int ca_proplist_create(ca_proplist **properties)
{
    *properties = new ca_proplist;
    return CA_SUCCESS;
}

int ca_proplist_sets(ca_proplist *properties, const char *key, const char *value)
{
    properties->values[key] = value;
    return CA_SUCCESS;
}

int ca_proplist_destroy(ca_proplist *properties)
{
    delete properties;
    return CA_SUCCESS;
}

// Texts of its own, so a test can tell they were asked for.
const char *ca_strerror(int code)
{
    switch (code) {
    case CA_ERROR_NODRIVER:
        return "fake: no driver";
    case CA_ERROR_NOTAVAILABLE:
        return "fake: not available";
    case CA_ERROR_IO:
        return "fake: input/output error";
    default:
        return "fake: other error";
    }
}

} // extern "C"
