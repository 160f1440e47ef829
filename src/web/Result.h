#pragma once

#include <string>

#include "text/Expected.h"

// Value-or-error for the layers under the request function, which itself
// keeps the system's convention of raising nothing and reporting by result.
namespace corvanel::web {

enum class TransportErrorCode {
  kSetup,             // the transfer handle could not be made or configured
  kRefusedScheme,     // a scheme other than http and https, first or after a redirect
  kBadUrl,            // the address cannot be parsed
  kResolve,           // the host (or proxy) name is unknown
  kConnect,           // the connection was refused or could not be made
  kTimeout,           // a phase time-out expired: no byte moved for that long
  kTimeLimit,         // the request's total time ran out
  kTooLarge,          // the body passed its limit, or the header block passed 1 MiB
  kOutOfMemory,       // memory for the response could not be had
  kTls,               // the TLS handshake or the certificate check failed
  kTooManyRedirects,  // the redirect limit was reached
  kOtherOrigin,       // a redirect led to another origin, which the request does not follow
  kCancelled,         // the caller's stop token asked to stop
  kProtocol,          // the peer broke the protocol or the connection broke
  kOther
};

// `message` is a fixed description of the code from the transfer library; it
// never holds the address, the headers or any credential.
struct TransportError {
  TransportErrorCode code = TransportErrorCode::kOther;
  std::string message;
};

template <typename T>
using Result = Expected<T, TransportError>;

}  // namespace corvanel::web
