/*
 * Fills a table of libarchive function pointers at run time and hands out one shared instance. The
 * first call to get() loads the library and looks up each function by name; later calls reuse that
 * result, and callers reach libarchive through the members. The functions bound for reading cover
 * tar archives with xz or gzip compression, so another format or filter needs a new member and a
 * new lookup.
 */
#include "core/update/ArchiveLibrary.h"

#include "core/support/RuntimeLibrary.h"

namespace glimmet {

const ArchiveLibrary& ArchiveLibrary::get() {
    // The static holds the load result for the rest of the process, and concurrent first calls
    // wait for a single initialisation. The versioned library name has to stay in step with the
    // headers, because the member types come from those.
    static const auto once = RuntimeLibrary::load<ArchiveLibrary>(
        "libarchive.so.13", [](const RuntimeLibrary& opened, ArchiveLibrary& archive, std::string& error) {
            // The chain stops at the first lookup that yields false. A member added to the struct
            // without a line here stays nullptr, and each name must be that of the function its
            // member is typed after.
            return opened.bind("archive_error_string", archive.error_string, error) &&
                   opened.bind("archive_write_header", archive.write_header, error) &&
                   opened.bind("archive_write_free", archive.write_free, error) &&
                   opened.bind("archive_write_finish_entry", archive.write_finish_entry, error) &&
                   opened.bind("archive_write_disk_set_options", archive.write_disk_set_options, error) &&
                   opened.bind("archive_write_disk_new", archive.write_disk_new, error) &&
                   opened.bind("archive_write_data_block", archive.write_data_block, error) &&
                   opened.bind("archive_read_support_format_tar", archive.read_support_format_tar, error) &&
                   opened.bind("archive_read_support_filter_xz", archive.read_support_filter_xz, error) &&
                   opened.bind("archive_read_support_filter_gzip", archive.read_support_filter_gzip, error) &&
                   opened.bind("archive_read_open_fd", archive.read_open_fd, error) &&
                   opened.bind("archive_read_next_header", archive.read_next_header, error) &&
                   opened.bind("archive_read_new", archive.read_new, error) &&
                   opened.bind("archive_read_free", archive.read_free, error) &&
                   opened.bind("archive_read_data_block", archive.read_data_block, error) &&
                   opened.bind("archive_filter_code", archive.filter_code, error) &&
                   opened.bind("archive_entry_symlink", archive.entry_symlink, error) &&
                   opened.bind("archive_entry_size_is_set", archive.entry_size_is_set, error) &&
                   opened.bind("archive_entry_size", archive.entry_size, error) &&
                   opened.bind("archive_entry_set_pathname", archive.entry_set_pathname, error) &&
                   opened.bind("archive_entry_set_hardlink", archive.entry_set_hardlink, error) &&
                   opened.bind("archive_entry_pathname", archive.entry_pathname, error) &&
                   opened.bind("archive_entry_mode", archive.entry_mode, error) &&
                   opened.bind("archive_entry_hardlink", archive.entry_hardlink, error) &&
                   opened.bind("archive_entry_filetype", archive.entry_filetype, error);
        });
    return once.required("libarchive");
}

}  // namespace glimmet
