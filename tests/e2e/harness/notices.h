// What the user sees of a download: the notices in the page and how each one is drawn.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace halvik::e2e {

struct NoticeTexts {
    std::string_view start;
    std::string_view success;
    std::string_view failure;
};

inline constexpr NoticeTexts kEnglishNotices{
    "Start downloading~",
    "Download successful, saved to download directory~",
    "Download failed, please check your network connection~",
};

// UTF-8, as the source is; the comma is the full-width one (U+FF0C).
inline constexpr NoticeTexts kChineseNotices{
    "开始下载中~",
    "下载成功，已保存到下载目录~",
    "下载失败，请检查你的网络连接~",
};

// The inline style of every notice element, character for character.
inline constexpr std::string_view kToastStyle =
    "max-width:60%;min-width: 80px;padding:0 12px;height: 32px;color: rgb(255, 255, 255);"
    "line-height: 32px;text-align: center;border-radius: 8px;position: fixed; bottom:24px;"
    "right: 28px;z-index: 999999;background: rgba(0, 0, 0,.8);font-size: 13px;";

// The texts of the notices a page recorded (halvikTest.toasts), in the order they appeared.
inline std::vector<std::string> notice_texts(const nlohmann::json& toasts) {
    std::vector<std::string> texts;
    for (const auto& toast : toasts) texts.push_back(toast.value("text", "<no text>"));
    return texts;
}

}  // namespace halvik::e2e
