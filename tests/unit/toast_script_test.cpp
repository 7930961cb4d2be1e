#include "util/toast_script.h"

#include <gtest/gtest.h>

#include <string>

#include "util/download_messages.h"
#include "util/json_reader.h"

namespace halvik {
namespace {

TEST(ToastScript, DownloadNoticesAreCalledByteForByte) {
    const GetEnv english = [](const char*) -> const char* { return nullptr; };
    const GetEnv chinese = [](const char* name) -> const char* {
        return std::string_view(name) == "LANG" ? "zh_CN.UTF-8" : nullptr;
    };
    const char* expected[] = {
        R"(vornToast("Start downloading~");)",
        R"(vornToast("Download successful, saved to download directory~");)",
        R"(vornToast("Download failed, please check your network connection~");)",
        R"(vornToast("开始下载中~");)",
        R"(vornToast("下载成功，已保存到下载目录~");)",
        R"(vornToast("下载失败，请检查你的网络连接~");)",
    };
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(toast_script(get_download_message(index, english)), expected[index]);
        EXPECT_EQ(toast_script(get_download_message(index, chinese)), expected[index + 3]);
    }
}

// Whatever the message, the script is one call whose single argument is a string literal
// holding exactly the message.
TEST(ToastScript, NoMessageBreaksOutOfTheLiteral) {
    const std::string messages[] = {
        R"(");alert(1);(")",
        "back\\slash\\",
        "line\nbreak\r\u2028",
        "</script><b>bold</b>",
        std::string("nul\0byte\x1f", 9),
        "",
    };
    for (const auto& message : messages) {
        const std::string script = toast_script(message);
        ASSERT_TRUE(script.starts_with("vornToast(")) << script;
        ASSERT_TRUE(script.ends_with(");")) << script;
        const std::string_view literal = std::string_view(script).substr(10, script.size() - 12);
        EXPECT_EQ(literal.find_first_of("\n\r"), std::string_view::npos) << script;

        json::Reader reader(literal);
        std::string decoded;
        ASSERT_TRUE(reader.read_string(decoded).ok()) << script;
        EXPECT_TRUE(reader.finish().ok()) << "the literal ends where the call does: " << script;
        EXPECT_EQ(decoded, message);
    }
}

}  // namespace
}  // namespace halvik
