#pragma once

// The HTTP client the high-score service owns for an online score service. No online exchange exists
// in this program: the client is made with the service and destroyed with it, holds nothing and has
// no operation that could send anything.

namespace KV50
{

class TSimpleHttp
{
public:
    TSimpleHttp() = default;
    virtual ~TSimpleHttp();
    TSimpleHttp(const TSimpleHttp&) = delete;
    TSimpleHttp& operator=(const TSimpleHttp&) = delete;
};

} // namespace KV50
