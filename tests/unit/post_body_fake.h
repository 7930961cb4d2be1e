// A post's body as a web engine hands it over, for the bridge's tests: `text`, given at most
// `piece` bytes a read, declaring `declared` bytes; it counts what was read of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "shell/bridge_framing.h"

namespace halvik::test_support {

class PostBodyFake final : public shell::PostBody {
  public:
    explicit PostBodyFake(std::string text, std::uint64_t declared = 0,
                          std::size_t piece = std::size_t{1} << 20)
        : text_(std::move(text)), declared_(declared), piece_(piece) {}

    std::uint64_t declared_length() const override { return declared_; }
    Result<std::size_t> read(std::uint8_t* into, std::size_t size) override {
        if (broken_) return fail("the engine dropped it");
        const std::size_t n = std::min({size, piece_, text_.size() - read_});
        std::memcpy(into, text_.data() + read_, n);
        read_ += n;
        return n;
    }

    std::size_t bytes_read() const { return read_; }
    void break_it() { broken_ = true; }

  private:
    std::string text_;
    std::uint64_t declared_;
    std::size_t piece_;
    std::size_t read_ = 0;
    bool broken_ = false;
};

}  // namespace halvik::test_support
