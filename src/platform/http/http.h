// WinHTTP stand-in: a synchronous, WinHTTP-shaped layer on libcurl with the
// calls, options and flags the web interface uses. Texts are wide as on
// Windows; they are handed to libcurl as UTF-8.
//
// What the library's code sees is what WinHTTP shows it:
//  - WinHttpOpen, WinHttpConnect and WinHttpOpenRequest only record their
//    arguments: a host that does not resolve or cannot be reached fails in
//    WinHttpSendRequest, at every send (ERROR_WINHTTP_NAME_NOT_RESOLVED,
//    ERROR_WINHTTP_CANNOT_CONNECT, ERROR_WINHTTP_TIMEOUT).
//  - WinHttpSendRequest carries out the whole exchange: connection, TLS,
//    request, and the answer with its body, which is kept for the calls that
//    follow. A failure before the request went out, or while its body was
//    going out, fails the send; a failure while waiting for the answer's
//    headers fails WinHttpReceiveResponse; a failure inside the body fails
//    the body read once the part received has been read.
//  - The body is handed out in the pieces it arrived in (each chunk of a
//    chunked answer is one piece at least): WinHttpQueryDataAvailable
//    reports what is left of the current piece, 0 at the end of the body.
//  - Redirects are followed (at most 10, never from HTTPS to HTTP), and the
//    answer is the last one's, as under WinHTTP's default redirect policy.
//  - No header is added beyond Host, User-Agent (the agent given), the
//    body's Content-Length and those of an authentication scheme: no Accept,
//    no Content-Type, no Expect.
//  - Authentication: WinHttpQueryAuthSchemes reads the schemes of the 401's
//    WWW-Authenticate headers (407: Proxy-Authenticate). Credentials set
//    with WinHttpSetCredentials are used from the next send on, which then
//    carries out the scheme's whole handshake (a Digest or NTLM exchange
//    takes several round trips inside the one send). Negotiate goes on
//    with NTLM inside the same send when the device turns it down (no
//    Kerberos ticket) and offers NTLM too, as the system's Negotiate
//    package would. Passport cannot be done and its credentials are refused.
//  - Certificates: the security flags that ask to ignore certificate errors
//    are kept and reported back but do not weaken anything. The device's
//    certificate is checked (issuer against the system's CA store and the
//    settings' CertificateAuthorityFile, host name, dates) unless the
//    setting VerifyDeviceCertificate is 0; the settings are read at each
//    send. A refused certificate fails the send (ERROR_WINHTTP_SECURE_FAILURE).
//  - Failures return null or false with the code in GetLastError()
//    (platform/last_error.h); success leaves ERROR_SUCCESS there.
//
// Handles belong to one thread at a time; closing a handle never reaches
// the network. A parent may be closed before its children, which keep what
// they took from it.
#ifndef TARNWICK_PLATFORM_HTTP_HTTP_H
#define TARNWICK_PLATFORM_HTTP_HTTP_H

#include <cstdint>
#include <functional>

#include "platform/last_error.h"
#include "platform/win_types.h"

namespace tarnwick {

using HINTERNET = void *;
using INTERNET_PORT = WORD;
using DWORD_PTR = uintptr_t;

// WinHttpOpen
constexpr DWORD WINHTTP_ACCESS_TYPE_NO_PROXY = 1;  // the only access type offered
constexpr const wchar_t *WINHTTP_NO_PROXY_NAME = nullptr;
constexpr const wchar_t *WINHTTP_NO_PROXY_BYPASS = nullptr;

// WinHttpConnect
constexpr INTERNET_PORT INTERNET_DEFAULT_PORT = 0;  // 443 for secure requests, else 80
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

// WinHttpOpenRequest
constexpr const wchar_t *WINHTTP_NO_REFERER = nullptr;
constexpr const wchar_t **WINHTTP_DEFAULT_ACCEPT_TYPES = nullptr;
constexpr DWORD WINHTTP_FLAG_SECURE = 0x00800000;

// WinHttpQueryOption / WinHttpSetOption
constexpr DWORD WINHTTP_OPTION_SECURITY_FLAGS = 31;
constexpr DWORD SECURITY_FLAG_IGNORE_UNKNOWN_CA = 0x00000100;
constexpr DWORD SECURITY_FLAG_IGNORE_CERT_CN_INVALID = 0x00001000;
constexpr DWORD SECURITY_FLAG_IGNORE_CERT_DATE_INVALID = 0x00002000;

// WinHttpSendRequest
constexpr const wchar_t *WINHTTP_NO_ADDITIONAL_HEADERS = nullptr;
constexpr void *WINHTTP_NO_REQUEST_DATA = nullptr;

// WinHttpQueryHeaders
constexpr DWORD WINHTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD WINHTTP_QUERY_FLAG_NUMBER = 0x20000000;
constexpr const wchar_t *WINHTTP_HEADER_NAME_BY_INDEX = nullptr;
constexpr DWORD *WINHTTP_NO_HEADER_INDEX = nullptr;

// Authentication schemes and targets.
constexpr DWORD WINHTTP_AUTH_SCHEME_BASIC = 0x00000001;
constexpr DWORD WINHTTP_AUTH_SCHEME_NTLM = 0x00000002;
constexpr DWORD WINHTTP_AUTH_SCHEME_PASSPORT = 0x00000004;
constexpr DWORD WINHTTP_AUTH_SCHEME_DIGEST = 0x00000008;
constexpr DWORD WINHTTP_AUTH_SCHEME_NEGOTIATE = 0x00000010;
constexpr DWORD WINHTTP_AUTH_TARGET_SERVER = 0x00000000;
constexpr DWORD WINHTTP_AUTH_TARGET_PROXY = 0x00000001;

// Error codes in GetLastError(), besides the system's.
constexpr DWORD ERROR_WINHTTP_TIMEOUT = 12002;
constexpr DWORD ERROR_WINHTTP_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_WINHTTP_INVALID_URL = 12005;
constexpr DWORD ERROR_WINHTTP_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_WINHTTP_INVALID_OPTION = 12009;
constexpr DWORD ERROR_WINHTTP_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_WINHTTP_INCORRECT_HANDLE_STATE = 12019;
constexpr DWORD ERROR_WINHTTP_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_WINHTTP_CONNECTION_ERROR = 12030;
constexpr DWORD ERROR_WINHTTP_RESEND_REQUEST = 12032;
constexpr DWORD ERROR_WINHTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr DWORD ERROR_WINHTTP_REDIRECT_FAILED = 12156;
constexpr DWORD ERROR_WINHTTP_SECURE_CHANNEL_ERROR = 12157;
constexpr DWORD ERROR_WINHTTP_SECURE_FAILURE = 12175;

// A session. agent (may be null: no User-Agent) is sent with every request;
// accessType must be WINHTTP_ACCESS_TYPE_NO_PROXY (environment proxies are
// not used either) and flags 0 (synchronous).
HINTERNET WinHttpOpen(const wchar_t *agent, DWORD accessType, const wchar_t *proxyName, const wchar_t *proxyBypass,
                      DWORD flags);

// Time-outs in milliseconds (0 or -1: none) of a session, for the requests
// opened after it, or of a request. The larger of the resolve and connect
// time-outs bounds the time until the connection stands (name, TCP and TLS
// handshake together; none when either is none). Then each wait in which no
// byte moves on the connection (rounded up to whole seconds) is bounded by
// the send time-out while the request's body is going out, which fails the
// send, and by the receive time-out after it; every byte counts, the
// answer's header bytes included. The four added up bound, each as a whole
// (none when any is none): the wait for each request's final answer, from
// the end of the request to the end of its headers, interim (1xx) answers
// included, which fails the receive; and each answer's body from the end of
// its headers on. The receive's code is ERROR_WINHTTP_TIMEOUT for a bound
// that ran out and ERROR_WINHTTP_INVALID_SERVER_RESPONSE for headers that
// stop before their end. A body cut at its bound fails the body read with
// ERROR_WINHTTP_TIMEOUT once the part received has been read; past 16 MiB
// (kept once: each piece is freed when it has been read) it is cut the same
// way with ERROR_NOT_ENOUGH_MEMORY.
BOOL WinHttpSetTimeouts(HINTERNET handle, int resolveTimeout, int connectTimeout, int sendTimeout,
                        int receiveTimeout);

// A connection to serverName (a host name, IPv4 or IPv6 address text,
// brackets optional) and port; reserved must be 0.
HINTERNET WinHttpConnect(HINTERNET session, const wchar_t *serverName, INTERNET_PORT port, DWORD reserved);

// A request. verb null: GET; objectName null: "/", and a path without a
// leading slash gets one (the request line needs it); bytes that may not
// stand in a URL are percent-encoded, '%' is kept. version null or
// L"HTTP/1.1" (or L"HTTP/1.0"). referrer and acceptTypes must be null;
// flags 0 or WINHTTP_FLAG_SECURE (HTTPS).
HINTERNET WinHttpOpenRequest(HINTERNET connect, const wchar_t *verb, const wchar_t *objectName,
                             const wchar_t *version, const wchar_t *referrer, const wchar_t **acceptTypes,
                             DWORD flags);

// WINHTTP_OPTION_SECURITY_FLAGS of a request, a DWORD: the flags set so far
// (0 on a new request). A smaller buffer gives ERROR_INSUFFICIENT_BUFFER
// with the length needed; another option ERROR_WINHTTP_INVALID_OPTION.
BOOL WinHttpQueryOption(HINTERNET request, DWORD option, void *buffer, DWORD *bufferLength);
// Sets WINHTTP_OPTION_SECURITY_FLAGS, a DWORD of SECURITY_FLAG_IGNORE_*
// bits (other bits: ERROR_INVALID_PARAMETER). See the header comment on
// what they do not do.
BOOL WinHttpSetOption(HINTERNET request, DWORD option, void *buffer, DWORD bufferLength);

// Sends the request with headers (null, or CR LF separated lines; length
// (DWORD)-1 for a NUL-terminated text) and optionalLength bytes of body.
// totalLength must equal optionalLength: there is no WinHttpWriteData.
BOOL WinHttpSendRequest(HINTERNET request, const wchar_t *headers, DWORD headersLength, void *optional,
                        DWORD optionalLength, DWORD totalLength, DWORD_PTR context);
// Makes the answer's headers available; reserved must be null.
BOOL WinHttpReceiveResponse(HINTERNET request, void *reserved);
// WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER into a DWORD, the
// only query offered; name must be null. A smaller buffer gives
// ERROR_INSUFFICIENT_BUFFER with the length needed.
BOOL WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, const wchar_t *name, void *buffer,
                         DWORD *bufferLength, DWORD *index);

// The schemes the 401 (or 407) answer offers: every known scheme as its
// bit, the first one the answer lists, and the target (server or proxy).
// ERROR_INVALID_OPERATION when the answer is no 401 or 407 or offers no
// scheme that has a bit.
BOOL WinHttpQueryAuthSchemes(HINTERNET request, DWORD *supportedSchemes, DWORD *firstScheme, DWORD *authTarget);
// Credentials for one scheme (a single bit), used from the next send on;
// params must be null. Passport, and any scheme this libcurl was built
// without, give ERROR_INVALID_PARAMETER. Proxy credentials are kept but
// have no use without a proxy.
BOOL WinHttpSetCredentials(HINTERNET request, DWORD authTargets, DWORD authScheme, const wchar_t *userName,
                           const wchar_t *password, void *params);

// Bytes left of the current piece of the body; 0 at its end.
BOOL WinHttpQueryDataAvailable(HINTERNET request, DWORD *available);
// Up to toRead bytes of the body; *read 0 at its end.
BOOL WinHttpReadData(HINTERNET request, void *buffer, DWORD toRead, DWORD *read);

// Releases a session, connection or request handle.
BOOL WinHttpCloseHandle(HINTERNET handle);

// Test seam for the failures only a scripted peer could cause. When a hook
// is set, each call above but WinHttpCloseHandle first asks it; a non-zero
// answer makes the call fail with that code before it does anything (so a
// refused send or receive leaves the request without an answer, and a
// refused open returns null). Tests set it and clear it again (an empty
// function) on the same thread; the library never sets it.
enum class HttpCall {
  kOpen,
  kSetTimeouts,
  kConnect,
  kOpenRequest,
  kQueryOption,
  kSetOption,
  kSendRequest,
  kReceiveResponse,
  kQueryHeaders,
  kQueryAuthSchemes,
  kSetCredentials,
  kQueryDataAvailable,
  kReadData,
};
using HttpFaultHook = std::function<DWORD(HttpCall call)>;
void SetHttpFaultHook(HttpFaultHook hook);

}  // namespace tarnwick

#endif
