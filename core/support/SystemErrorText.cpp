/*
 * Maps an errno value to a Chinese and an English text: common values get fixed wording, some
 * sharing one text, and the rest fall through to the system's message.
 */
#include "core/support/SystemErrorText.h"

#include <cerrno>
#include <string>
#include <system_error>

namespace glimmet {

BilingualText systemErrorText(int errorNumber) {
    switch (errorNumber) {
        case EACCES:
        case EPERM:
            return {"没有权限", "permission denied"};
        case EROFS:
            return {"文件系统为只读", "the file system is read-only"};
        case ENOSPC:
        // A used-up quota reads the same as a full disk.
        case EDQUOT:
            return {"磁盘空间不足", "no space left on the disk"};
        case ENOENT:
        case ENOTDIR:
            return {"路径不存在", "no such file or folder"};
        case EISDIR:
            return {"这是一个文件夹", "it is a folder"};
        case ELOOP:
            return {"这是一个符号链接", "it is a symbolic link"};
        case EIO:
            return {"读写出错", "input/output error"};
        default:
            break;
    }
    // The generic category words it in English whatever the process locale.
    const std::string words = std::generic_category().message(errorNumber);
    // The Chinese text carries the number and the system's words; the English one is those words
    // alone.
    return {"系统错误 " + std::to_string(errorNumber) + "（" + words + "）", words};
}

}  // namespace glimmet
