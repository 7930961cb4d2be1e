/*
 * Picks one of three fixed notices by index from an English or a Chinese table; the one-argument
 * form hands the process environment to the other, which makes the choice.
 */
#include "util/text/download_messages.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "util/text/ui_language.h"

namespace halvik {

namespace {

constexpr std::array<std::string_view, 3> kEnglish = {
    "Start downloading~",
    "Download successful, saved to download directory~",
    "Download failed, please check your network connection~",
};

// The comma of message 1 is the full-width one (U+FF0C).
constexpr std::array<std::string_view, 3> kChinese = {
    "开始下载中~",
    "下载成功，已保存到下载目录~",
    "下载失败，请检查你的网络连接~",
};

}  // namespace

std::string get_download_message(int index) {
    return get_download_message(index, [](const char* name) { return std::getenv(name); });
}

std::string get_download_message(int index, const GetEnv& getenv) {
    // Checked before the cast below, since a negative index would become a huge array position.
    if (index < 0 || index > 2) return {};
    const auto& texts = wants_chinese(getenv) ? kChinese : kEnglish;
    return std::string(texts[static_cast<std::size_t>(index)]);
}

}  // namespace halvik
