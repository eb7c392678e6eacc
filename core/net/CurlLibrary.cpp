/*
 * Opens libcurl at run time and fills a table of function pointers, once for the whole process.
 * Whichever of get and loadError is called first does the loading, and later calls read the same
 * stored result, so a failed load is not tried again. A caller checks get for null before it uses
 * a pointer from the table.
 */
#include "core/net/CurlLibrary.h"

#include "core/support/RuntimeLibrary.h"

namespace glimmet {

namespace {

using Loaded = RuntimeLibrary::Loaded<CurlLibrary>;

// The language runs the initialisation of a local static once: threads that arrive together wait
// for the one load and then share its result.
const Loaded& loaded() {
    static const Loaded once = RuntimeLibrary::load<CurlLibrary>(
        "libcurl.so.4", [](const RuntimeLibrary& opened, CurlLibrary& curl, std::string& error) {
            // The chain stops at the first symbol that cannot be bound and the load then counts as
            // failed. A pointer added to the struct needs a bind here too, or it stays null.
            return opened.bind("curl_global_init", curl.global_init, error) &&
                   opened.bind("curl_easy_init", curl.easy_init, error) &&
                   opened.bind("curl_easy_cleanup", curl.easy_cleanup, error) &&
                   opened.bind("curl_easy_setopt", curl.easy_setopt, error) &&
                   opened.bind("curl_easy_getinfo", curl.easy_getinfo, error) &&
                   opened.bind("curl_easy_pause", curl.easy_pause, error) &&
                   opened.bind("curl_easy_strerror", curl.easy_strerror, error) &&
                   opened.bind("curl_multi_init", curl.multi_init, error) &&
                   opened.bind("curl_multi_cleanup", curl.multi_cleanup, error) &&
                   opened.bind("curl_multi_setopt", curl.multi_setopt, error) &&
                   opened.bind("curl_multi_add_handle", curl.multi_add_handle, error) &&
                   opened.bind("curl_multi_remove_handle", curl.multi_remove_handle, error) &&
                   opened.bind("curl_multi_perform", curl.multi_perform, error) &&
                   opened.bind("curl_multi_poll", curl.multi_poll, error) &&
                   opened.bind("curl_multi_wakeup", curl.multi_wakeup, error) &&
                   opened.bind("curl_multi_timeout", curl.multi_timeout, error) &&
                   opened.bind("curl_multi_info_read", curl.multi_info_read, error) &&
                   opened.bind("curl_slist_append", curl.slist_append, error) &&
                   opened.bind("curl_slist_free_all", curl.slist_free_all, error) &&
                   opened.bind("curl_url", curl.url, error) &&
                   opened.bind("curl_url_cleanup", curl.url_cleanup, error) &&
                   opened.bind("curl_url_set", curl.url_set, error) &&
                   opened.bind("curl_url_get", curl.url_get, error) &&
                   opened.bind("curl_free", curl.free, error);
        });
    return once;
}

}  // namespace

const CurlLibrary* CurlLibrary::get() {
    const Loaded& once = loaded();
    // Points into the static, so the caller does not own the table and must not free it.
    return once.table ? &*once.table : nullptr;
}

const std::string& CurlLibrary::loadError() {
    return loaded().error;
}

}  // namespace glimmet
