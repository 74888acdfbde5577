// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// Stands in for libcanberra.so.0 in the sound tests: plays nothing, and
// appends each call to the file named by FAKE_CANBERRA_LOG, from every
// process that loads it.
//
// Drivers as libcanberra has them: the one set on the context, else
// CANBERRA_DRIVER, else its own choice, FAKE_CANBERRA_CHOOSES ("pulse" if
// unset). ca_context_open (or the first play) opens the context, logged as
// "open DRIVER"; the driver's module is loaded from FAKE_CANBERRA_MODULES as
// libcanberra-NAME.so when that folder is given, and kept while the context
// lives. FAKE_CANBERRA_TRIED names drivers (comma-separated) whose modules
// are loaded before it and stay, as drivers tried and failed may.
//
// FAKE_CANBERRA_FAILS, or the file FAKE_CANBERRA_FAILS_FILE names (read at
// each call, so a test can mend the fault between requests), lists what
// fails: "create" (no context), or DRIVER=HOW for each play through that
// driver, HOW one of notavailable, invalid (at once), io (through the finish
// callback), hang (never returns), segv (crashes), abort.
//
// Files are read as libcanberra's reader would judge them: missing is "not
// found", empty or unknown is "corrupt", and a WAV other than 8- or 16-bit
// PCM is "not supported". Vorbis ("OggS") plays.
#include <canberra.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>

struct ca_context
{
    std::string driver;
    bool opened = false;
    void *module = nullptr;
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

std::string environment(const char *name, const char *otherwise = "")
{
    const char *value = std::getenv(name);
    return value ? value : otherwise;
}

std::string faults()
{
    const std::string file = environment("FAKE_CANBERRA_FAILS_FILE");
    if (file.empty())
        return ' ' + environment("FAKE_CANBERRA_FAILS") + ' ';
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    for (char &c : text)
        if (c == '\n')
            c = ' ';
    return ' ' + text + ' ';
}

bool listed(const std::string &fault)
{
    return faults().find(' ' + fault + ' ') != std::string::npos;
}

// How a driver's plays fail, at once: an error code, or CA_SUCCESS. A play
// that hangs, crashes or aborts does so here.
int driverFault(const std::string &driver)
{
    for (const auto &[name, code] : {std::pair{"notavailable", CA_ERROR_NOTAVAILABLE},
                                     std::pair{"invalid", CA_ERROR_INVALID}})
        if (listed(driver + '=' + name))
            return code;
    if (listed(driver + "=hang"))
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    if (listed(driver + "=segv"))
        std::raise(SIGSEGV);
    if (listed(driver + "=abort"))
        std::abort();
    return CA_SUCCESS;
}

int readFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return CA_ERROR_NOTFOUND;
    const std::string head(std::istreambuf_iterator<char>(file), {});
    if (head.compare(0, 4, "OggS") == 0)
        return CA_SUCCESS;
    if (head.size() < 44 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 8, "WAVEfmt ") != 0)
        return CA_ERROR_CORRUPT;
    auto word = [&head](std::size_t at) { return unsigned(std::uint8_t(head[at])) | unsigned(std::uint8_t(head[at + 1])) << 8; };
    const unsigned format = word(20);
    const unsigned bits = word(34);
    return format == 1 && (bits == 8 || bits == 16) ? CA_SUCCESS : CA_ERROR_NOTSUPPORTED;
}

void open(ca_context *context)
{
    if (context->opened)
        return;
    context->opened = true;
    if (context->driver.empty())
        context->driver = environment("FAKE_CANBERRA_CHOOSES", "pulse");
    const std::string modules = environment("FAKE_CANBERRA_MODULES");
    if (!modules.empty()) {
        const std::string tried = environment("FAKE_CANBERRA_TRIED");
        for (std::size_t at = 0; at < tried.size();) {
            const std::size_t end = std::min(tried.find(',', at), tried.size());
            dlopen((modules + "/libcanberra-" + tried.substr(at, end - at) + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
            at = end + 1;
        }
    }
    if (!modules.empty())
        context->module = dlopen((modules + "/libcanberra-" + context->driver + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
    log("open " + context->driver);
}

} // namespace

extern "C" {

int ca_context_create(ca_context **context)
{
    log("create");
    if (listed("create"))
        return CA_ERROR_NODRIVER;
    *context = new ca_context;
    const std::string driver = environment("CANBERRA_DRIVER");
    (*context)->driver = driver.substr(0, driver.find_first_of(",:"));
    return CA_SUCCESS;
}

int ca_context_destroy(ca_context *context)
{
    log("destroy");
    if (context->module)
        dlclose(context->module);
    delete context;
    return CA_SUCCESS;
}

int ca_context_set_driver(ca_context *context, const char *driver)
{
    log(std::string("set_driver ") + driver);
    if (context->opened)
        return CA_ERROR_STATE;
    context->driver = driver;
    return CA_SUCCESS;
}

int ca_context_change_device(ca_context *, const char *device)
{
    log(std::string("change_device ") + (device ? device : "(none)"));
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

int ca_context_open(ca_context *context)
{
    open(context);
    return CA_SUCCESS;
}

int ca_context_play_full(ca_context *context, uint32_t id, ca_proplist *properties, ca_finish_callback_t done,
                         void *data)
{
    log("play " + std::to_string(id) + describe(properties));
    open(context);
    if (const int fault = driverFault(context->driver); fault != CA_SUCCESS)
        return fault;
    if (const int fault = readFile(properties->values["media.filename"]); fault != CA_SUCCESS)
        return fault;
    if (done)
        done(context, id, listed(context->driver + "=io") ? CA_ERROR_IO : CA_SUCCESS, data);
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
    case CA_ERROR_INVALID:
        return "fake: invalid argument";
    case CA_ERROR_CORRUPT:
        return "fake: file or data corrupt";
    case CA_ERROR_NOTSUPPORTED:
        return "fake: operation not supported";
    case CA_ERROR_NOTFOUND:
        return "fake: not found";
    default:
        return "fake: other error";
    }
}

} // extern "C"
