// A post to one of our URI schemes as the shared shell reads it: the length it declares, and its
// body read straight into the reader's buffer.
#pragma once

#include "shell/webkit/webkit_compat.h"

#include <cstddef>
#include <cstdint>

#include "glib/gobject_ptr.h"
#include "shell/bridge_framing.h"

namespace halvik::shell {

class SchemePostBody final : public PostBody {
  public:
    // Reads `request`'s body, which must outlive this.
    explicit SchemePostBody(WebKitURISchemeRequest* request) : request_(request) {}

    std::uint64_t declared_length() const override;
    Result<std::size_t> read(std::uint8_t* into, std::size_t size) override;

  private:
    WebKitURISchemeRequest* request_;
    bool opened_ = false;
    GObjectPtr<GInputStream> stream_;  // none when the post has no body
};

}  // namespace halvik::shell
