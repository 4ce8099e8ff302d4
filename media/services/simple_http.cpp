/*
 * Defines the client's virtual destructor out of line; it does nothing.
 */
#include "media/services/simple_http.h"

namespace KV50
{

TSimpleHttp::~TSimpleHttp() = default;

} // namespace KV50
