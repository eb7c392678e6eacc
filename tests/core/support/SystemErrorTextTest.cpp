#include <gtest/gtest.h>

#include <cerrno>

#include "core/support/SystemErrorText.h"

namespace glimmet {
namespace {

TEST(SystemErrorTextTest, CommonReasonsReadInEachLanguageAndOthersKeepTheSystemsWords) {
    struct Case {
        int number;
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {
        {EACCES, "没有权限", "permission denied"},
        {EPERM, "没有权限", "permission denied"},
        {EROFS, "文件系统为只读", "the file system is read-only"},
        {ENOSPC, "磁盘空间不足", "no space left on the disk"},
        {ENOENT, "路径不存在", "no such file or folder"},
        {EISDIR, "这是一个文件夹", "it is a folder"},
        {ENAMETOOLONG, "系统错误 36（File name too long）", "File name too long"},
    };
    for (const Case& c : cases) {
        const BilingualText text = systemErrorText(c.number);
        EXPECT_EQ(text.chinese, c.chinese) << c.number;
        EXPECT_EQ(text.english, c.english) << c.number;
    }
}

}  // namespace
}  // namespace glimmet
