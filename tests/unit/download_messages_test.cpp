/*
 * Checks which text get_download_message gives for a message index and a language. Three tests
 * pass in a lookup made by lang_set_to, so they choose the language without touching the process
 * environment. The last test leaves that argument out and changes the real LANG instead. Both
 * arrays of expected texts are indexed by message number.
 */
#include "util/text/download_messages.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

namespace halvik {
namespace {

const std::string kEnglish[] = {
    "Start downloading~",
    "Download successful, saved to download directory~",
    "Download failed, please check your network connection~",
};
const std::string kChinese[] = {
    "开始下载中~",
    "下载成功，已保存到下载目录~",
    "下载失败，请检查你的网络连接~",
};

// The closure owns the string, so the pointer it hands out is valid only while that closure lives.
// A name other than LANG reads as unset, and so does LANG when lang is nullopt; an empty string
// reads as set but empty.
GetEnv lang_set_to(std::optional<std::string> lang) {
    return [lang = std::move(lang)](const char* name) -> const char* {
        return std::string_view(name) == "LANG" && lang ? lang->c_str() : nullptr;
    };
}

TEST(DownloadMessages, TextsAreExactInBothLanguages) {
    const std::size_t english_bytes[] = {18, 49, 54};
    // In UTF-8 each Chinese character and the full-width comma take three bytes and the tilde one:
    // the first text has five characters and a tilde, 5 * 3 + 1 = 16.
    const std::size_t chinese_bytes[] = {16, 40, 43};
    for (int index = 0; index < 3; ++index) {
        const std::string english = get_download_message(index, lang_set_to(std::nullopt));
        const std::string chinese = get_download_message(index, lang_set_to("zh_CN.UTF-8"));
        EXPECT_EQ(english, kEnglish[index]);
        EXPECT_EQ(english.size(), english_bytes[index]);
        EXPECT_EQ(chinese, kChinese[index]);
        EXPECT_EQ(chinese.size(), chinese_bytes[index]);
    }
    EXPECT_NE(kChinese[1].find("\xEF\xBC\x8C"), std::string::npos) << "full-width comma";
}

TEST(DownloadMessages, LangChoosesChineseOnlyWhenItStartsWithLowerCaseZh) {
    struct Case {
        std::optional<std::string> lang;
        bool chinese;
    };
    // The prefix alone does not decide: the whole value must also be valid UTF-8, so
    // "zh_CN\xC0\xAF" gives English although it starts with zh.
    const Case cases[] = {
        {"zh_CN.UTF-8", true},
        {"zh_TW.UTF-8", true},
        {"zh", true},
        {"zh_CN.GB18030", true},
        {"zhé", true},
        {std::nullopt, false},
        {"", false},
        {"z", false},
        {"ZH_cn", false},
        {"Zh_CN", false},
        {" zh_CN", false},
        {"cn", false},
        {"C", false},
        {"en_US.UTF-8", false},
        {"zh\xFF", false},          // not valid UTF-8
        {"zh_CN\xC0\xAF", false},   // overlong encoding
        {"zh\xED\xA0\x80", false},  // encoded surrogate
        {"zh\xE5\xBC", false},      // truncated sequence
    };
    for (const auto& c : cases) {
        const auto& expected = c.chinese ? kChinese : kEnglish;
        for (int index = 0; index < 3; ++index) {
            EXPECT_EQ(get_download_message(index, lang_set_to(c.lang)), expected[index])
                << (c.lang ? "LANG=" + *c.lang : "LANG unset") << ", message " << index;
        }
    }
}

TEST(DownloadMessages, AnIndexOutsideTheThreeGivesNoText) {
    for (int index : {-1, 3, INT_MIN, INT_MAX}) {
        EXPECT_EQ(get_download_message(index, lang_set_to(std::nullopt)), "") << index;
        EXPECT_EQ(get_download_message(index, lang_set_to("zh_CN.UTF-8")), "") << index;
    }
}

TEST(DownloadMessages, ReadsTheProcessLangAtEveryCall) {
    const char* saved = std::getenv("LANG");
    // Copied at once, because setenv may invalidate the pointer getenv returned.
    const std::optional<std::string> original =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("LANG", "zh_CN.UTF-8", 1);
    const std::string first = get_download_message(0);
    setenv("LANG", "de_DE.UTF-8", 1);
    const std::string second = get_download_message(0);
    unsetenv("LANG");
    const std::string third = get_download_message(0);
    // LANG is put back before the assertions run. If it was unset at the start, the unsetenv above
    // has already restored that.
    if (original) setenv("LANG", original->c_str(), 1);

    EXPECT_EQ(first, kChinese[0]);
    EXPECT_EQ(second, kEnglish[0]);
    EXPECT_EQ(third, kEnglish[0]);
}

}  // namespace
}  // namespace halvik
