/*
 * Picks a download notice by index, in Chinese or English according to LANG. Both tables hold the
 * same notices in the same order, so one index serves either language.
 */
#include "util/download_messages.h"

#include <array>
#include <cstdlib>
#include <string_view>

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

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
    // Each pass starts at a lead byte and steps over its whole sequence.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // The second byte's range narrows after some leads: E0 80 would be overlong, ED A0 a
        // surrogate, F4 90 above U+10FFFF.
        unsigned char min_second = 0x80, max_second = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) min_second = 0xA0;
            if (lead == 0xED) max_second = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) min_second = 0x90;
            if (lead == 0xF4) max_second = 0x8F;
        } else {
            return false;
        }
        // Refuses a sequence cut off by the end of the text, and keeps the reads below within
        // bounds.
        if (text.size() - i < length) return false;
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < min_second || second > max_second) return false;
        for (std::size_t k = 2; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < 0x80 || next > 0xBF) return false;
        }
        i += length;
    }
    return true;
}

// "zh_CN.UTF-8" and plain "zh" qualify; an unset LANG, or one with invalid UTF-8 anywhere, means
// English.
bool wants_chinese(const char* lang) {
    if (lang == nullptr) return false;
    const std::string_view value(lang);
    return is_valid_utf8(value) && value.starts_with("zh");
}

}  // namespace

std::string get_download_message(int index) {
    return get_download_message(index, [](const char* name) { return std::getenv(name); });
}

std::string get_download_message(int index, const GetEnv& getenv) {
    // An index outside 0 to 2 gives an empty string, and the check makes the cast below valid.
    if (index < 0 || index > 2) return {};
    const auto& texts = wants_chinese(getenv("LANG")) ? kChinese : kEnglish;
    return std::string(texts[static_cast<std::size_t>(index)]);
}

}  // namespace halvik
