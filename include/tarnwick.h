/*
 * tarnwick: SNMPv1 get, get-next and set for one device at a time over UDP
 * (IPv4, IPv6) or IPX, broadcast discovery, and settings written through a
 * device's web interface over HTTPS.
 *
 * Rules for every function below:
 *  - Functions trust their arguments. A handle must come from Init or Init2 and
 *    not yet have gone to Quit (only Quit accepts NULL). Texts are never NULL.
 *    Caller records respect the limits documented with them.
 *  - The caller owns every handle (from Init/Init2 until Quit) and every record
 *    and array it passes; the library touches them only during the call.
 *  - One thread per handle: a handle must not be used by two threads at once.
 *    The gmain family keeps process-wide state and is not reentrant.
 *  - Windows Sockets start count: the handle and discovery functions and
 *    GetMyIPAddress need a successful WinsockStart first (one WinsockClose per
 *    start). The one-call entries and the gmain reads start and stop it
 *    themselves.
 *  - Result-code families:
 *      handle loads   0 ok; >0 the answer's SNMP error-status; -1 socket failure
 *                     or no answer within the wait; -2 request not encodable;
 *                     -3 answer not decodable; -10 answer value longer than the
 *                     item's buffer; -11 answer type differs from the request's
 *                     (set); 5 IPX address text unreadable.
 *      one-call       as the loads, plus -1 host does not resolve, 5 no usable
 *                     address, resolver failures as Windows Sockets codes
 *                     (11001 host not found, 11002, 11003, 11004, 10047, ...).
 *      gmain family   0 ok; >0 the answer's SNMP error-status; 5 failure;
 *                     resolver codes as above.
 *      web interface  0 ok; 99 not built or not sent; 401 credentials refused;
 *                     1000 an HTTPS step failed (on a set: also a 200 whose
 *                     body was not read whole); 1001..1006 device codes -1..-6;
 *                     1099 other device code; 1098 type outside the table;
 *                     otherwise the HTTP status.
 *      boolean        SetOidMess, WinsockStart, BroadCastLoad,
 *                     BroadCastLoadBind, SetIP2: 1 success, 0 failure.
 *  - No exception other than out-of-memory (std::bad_alloc) leaves a function.
 */
#ifndef TARNWICK_H
#define TARNWICK_H

#include <stdint.h>

#if defined(TARNWICK_BUILDING)
#define TW_API __attribute__((visibility("default")))
#else
#define TW_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct addrinfo; /* the system resolver's record, <netdb.h> */

/* The request handle; opaque to callers. */
typedef struct SNMP SNMP;

/* Value type codes shared by every record of the SNMP paths. Except 7 each
 * equals the BER tag sent and received. */
enum {
    SNMP_TYPE_BOOLEAN = 1,
    SNMP_TYPE_INTEGER = 2,
    SNMP_TYPE_OCTETS = 4,
    SNMP_TYPE_NULL = 5,
    SNMP_TYPE_OID = 6,
    SNMP_TYPE_HEX = 7, /* hex text, turned into octets before a set */
    SNMP_TYPE_IPADDRESS = 64,
    SNMP_TYPE_COUNTER32 = 65,
    SNMP_TYPE_GAUGE32 = 66,
    SNMP_TYPE_TIMETICKS = 67,
    SNMP_TYPE_OPAQUE = 68
};

/* PDU types of a request. */
enum { SNMP_OP_GET = 0, SNMP_OP_GETNEXT = 1, SNMP_OP_SET = 3 };

/* Protocols of a handle: any value other than 6 means IP. */
enum { SNMP_PROTOCOL_IP = 2, SNMP_PROTOCOL_IPX = 6 };

/* An OID buffer: arcs has room for capacity + 1 entries. */
typedef struct OID_ARCS {
    uint16_t count;
    uint16_t capacity;
    uint32_t *arcs;
} OID_ARCS;

/* A byte-string buffer. */
typedef struct OCTETS {
    uint16_t length;
    uint16_t capacity;
    unsigned char *data;
} OCTETS;

/* One object: dotted OID text, value bytes or text, and for the number
 * types 2, 65, 66 and 67 the number itself in length (an Opaque answer, 68,
 * comes as its bytes, as type 4). length of types 4, 7 and 64 is 0..256.
 * Written from an answer, the OID texts (name, and an OBJECT IDENTIFIER
 * value) hold every arc in full 32 bits, written signed: an arc of 2^31 or
 * more reads as a negative number. */
typedef struct OID_VALUE {
    char oid[512];
    char value[256];
    int32_t length;
    int32_t type;
} OID_VALUE;

/* One variable of the gmain family's message block. */
typedef struct SNMP_VARBIND {
    int32_t type;
    OID_ARCS *oid;
    int32_t intValue;
    OCTETS *octets;
    OID_ARCS *oidValue;
    uint16_t encodedLength;
} SNMP_VARBIND;

/* The gmain family's message block. vars is followed by as many further
 * entries as the caller allocates (at least count in all). */
typedef struct SNMP_MSG {
    int32_t version;
    OCTETS community;
    int32_t pduType;
    int32_t requestId;
    int32_t errorStatus;
    int32_t errorIndex;
    uint32_t count;
    SNMP_VARBIND vars[1];
} SNMP_MSG;

/* One object of a one-call request. For a get, value must hold 256 bytes. */
typedef struct MIB_ITEM {
    const char *oid;
    int32_t type;
    int32_t length;
    char *value;
} MIB_ITEM;

/* The parameter block of the GetSetMIBs family; count is 0..25. */
typedef struct MIB_REQUEST {
    const char *readCommunity;
    int32_t operation;
    uint32_t count;
    const char *host;
    int32_t protocol;
    MIB_ITEM items[25];
    const char *writeCommunity;
} MIB_REQUEST;

/* One value of a discovery record; address and errorStatus are written in
 * the first element of the caller's array only. value holds the text or bytes
 * of types 4, 6, 64 and 68 followed by a NUL, length their count; for types
 * 2, 65, 66 and 67 length is the number; any other type has an empty value
 * and length 0.
 * OID texts are written as in OID_VALUE (arcs signed). */
typedef struct DISCOVERY_VALUE {
    char address[21];
    char oid[512];
    char value[256];
    int32_t length;
    int32_t type;
    int32_t errorStatus;
} DISCOVERY_VALUE;

/* One result entry of gmain, gmain2 and gmain2_timeout. octets->data must
 * have room for octets->capacity + 1 bytes. */
typedef struct GMAIN_VAR {
    uint32_t reserved0;
    int32_t type;
    int32_t intValue;
    OCTETS *octets;
    uint32_t reserved1;
    uint32_t reserved2;
} GMAIN_VAR;

/* One record of SetMibViaHttps; type 1 integer, 2 text, 3 hex text. */
typedef struct SET_MIB_ITEM {
    const char *oid;
    int32_t type;
    const char *value;
} SET_MIB_ITEM;

/* ---- Library frame and handle ---------------------------------------- */

/* Starts Windows Sockets for the process: 1 started, 0 not. */
TW_API int WinsockStart(void);
/* Ends one WinsockStart. */
TW_API void WinsockClose(void);
/* *out := a new handle; its read community is the DefaultReadCommunity
 * setting. firstRequestId + 1 is the first request's id. */
TW_API void Init(const char *writeCommunity, int operation, int protocol, int firstRequestId, SNMP **out);
/* *out := a new handle with both communities. */
TW_API void Init2(const char *writeCommunity, const char *readCommunity, int operation, int protocol,
                  int firstRequestId, SNMP **out);
/* Dotted IPv4 text, or for IPX 8 hex digits, a colon and 12 hex digits. */
TW_API void SetAddress(const char *address, SNMP *handle);
/* From now on IP exchanges go to info's address; the caller keeps the
 * record's socket address alive while the handle is used. */
TW_API void SetAddressInfo(const struct addrinfo *info, SNMP *handle);
/* 0 get, 1 get-next, 3 set. */
TW_API void SetOperation(int operation, SNMP *handle);
/* The wait for the socket to take the request, and again for the answer. */
TW_API void SetWaitTime(int seconds, int microseconds, SNMP *handle);
/* The last answer's error-status. */
TW_API int GetError_Sts(SNMP *handle);
/* The last answer's error-index. */
TW_API int GetError_Idx(SNMP *handle);
/* Deletes the handle; NULL does nothing. */
TW_API void Quit(SNMP *handle);

/* ---- Items ------------------------------------------------------------- */

/* Appends one item per record: 1 all taken (also count <= 0), 0 a record was
 * rejected (an IpAddress text with fewer than three dots); the items made
 * before it stay. */
TW_API int SetOidMess(OID_VALUE *records, int count, SNMP *handle);
/* Deletes every item. */
TW_API void OidMessClear(SNMP *handle);
/* The answer integer for INTEGER, Counter32, Gauge32 and TimeTicks answers
 * (one of 2^31 or more as a negative number); otherwise 0 after
 * copying the answer octets (no terminator; *length := their count), or -1
 * (no such item, no octet buffer, *length too small). */
TW_API int GetValue(int index, char *buffer, int *length, SNMP *handle);
/* Item index's answer into *record: 0. An index outside the list writes
 * nothing and gives -1. */
TW_API int GetValueEx(int index, OID_VALUE *record, SNMP *handle);
/* Every item's answer into records[i]: 0, or -1 when count is below the
 * number of items (nothing written). */
TW_API int GetValuesEx(OID_VALUE *records, int count, SNMP *handle);

/* ---- Loads --------------------------------------------------------------- */

/* One exchange with the handle's device; see the handle-load codes above.
 * The request-id advances by one at every call, also when it fails. A negative
 * wait part (SetWaitTime) counts as 0: the answer is then only looked for. */
TW_API int Load(SNMP *handle);
/* As Load; the integer is not read. */
TW_API int LoadEx(int reserved, SNMP *handle);
/* Sends once more the request the last Load or LoadEx encoded, with the same
 * request-id, and decodes the answer into the current items: 0 (whatever the
 * answer's error-status, which GetError_Sts reports), -1, -3, 5, -10, or -11
 * (operation 3 only); -2 with nothing sent when no request is held (no load
 * yet, or the last one could not encode its request). */
TW_API int QuickLoad(SNMP *handle);

/* ---- One-call requests and utilities ------------------------------------ */

/* Get, get-next or set of a whole block over IPv4 (host: dotted text or a
 * host name, whose first address in the resolver's order, that of the hosts
 * file or the name server, is used); only for a get, and only with result
 * 0, are the answers written back into the block. 0 ok; -1 host does not
 * resolve (nothing sent); -2 the block breaks its limits (count above 25, an
 * OID text of 512 characters or more, a length outside 0..256 for types
 * other than 2, 65, 66 and 67; nothing sent); otherwise the handle-load
 * codes. */
TW_API int GetSetMIBs(MIB_REQUEST *request);
/* Exactly as GetSetMIBs. */
TW_API int GetSetMIBs2(MIB_REQUEST *request);
/* As GetSetMIBs, the host resolved by the system resolver and its addresses
 * tried in the order of the IPv6 preference setting (IPv4 only when IPv6 is
 * off). Instead of -1 for a host that does not resolve: the resolver's
 * Windows Sockets code; 5 when no address of the host is usable. */
TW_API int GetSetMIBsV6(MIB_REQUEST *request);
/* Exactly as GetSetMIBsV6. */
TW_API int GetSetMIBs2V6(MIB_REQUEST *request);
/* The local IPv4 addresses as dotted texts in the resolver's order (that of
 * the hosts file or the name server), entry i at buffer + i * entrySize,
 * each cut to entrySize - 1 characters and a NUL: the number written (all
 * the host has); -1 host name unreadable (no WinsockStart); -2 host name does
 * not resolve; -3 maxCount entries written and there may be more (also, with
 * nothing written, for maxCount or entrySize below 1). */
TW_API int GetMyIPAddress(char *buffer, int entrySize, int maxCount);
/* Stores the library version (2.3): 0. */
TW_API int Get_VersionInfo(double *version);

/* ---- Discovery ------------------------------------------------------------ */

/* Sends the handle's request once (its operation, community and current
 * request-id, which a discovery does not advance) to destination's port 161
 * and, for the whole time-out, records every answer that decodes with
 * error-status 0, from any sender, in arrival order, up to 65,536 records and
 * up to 262,144 item values in all (records times the handle's items, about
 * 200 MB), whichever comes first (duplicates count; later answers are read
 * and dropped until the time-out, which the call still runs in full; a
 * signal does not lengthen it). destination is dotted IPv4 text (a text that
 * is no address means 255.255.255.255) or, for an IPX handle, eight
 * hexadecimal digits of network number (the answers of every node of that
 * network). A negative time-out counts as 0 (one look).
 * 1 sent; 0 the socket could not be set up, the IPX network number could not
 * be read or the request could not be encoded (nothing sent, at once). */
TW_API int BroadCastLoad(const char *destination, int timeoutSeconds, SNMP *handle);
/* As BroadCastLoad, with the same bounds of 65,536 records and 262,144 item
 * values in all, from a socket bound to localAddress (0 also, at once, when
 * the bind fails: localAddress must be an address of this host, so a
 * broadcast or multicast address, or a text that is no address, gives 0); an
 * IPX handle ignores localAddress. */
TW_API int BroadCastLoadBind(const char *destination, const char *localAddress, int timeoutSeconds,
                             SNMP *handle);
/* Number of answers the last discovery recorded, 0 to 65,536, and at most
 * 262,144 divided by the handle's number of items (1,747 records of 150
 * items). */
TW_API int GetBroadCastSize(SNMP *handle);
/* Record index into out[0..]: one element per item of the handle, the
 * sender's address and errorStatus in out[0] only (out needs at least one
 * element even for a record without values). An IPX sender is 20 hexadecimal
 * digits without a colon: network in characters 0-7, node in 8-19.
 * 0 written; 1 no such record; 2 count is below the record's number of values
 * (nothing written). */
TW_API int GetBroadCastValue(int index, DISCOVERY_VALUE *out, int count, SNMP *handle);

/* ---- gmain family ------------------------------------------------------------ */

/* Prepares a message block for a read (every varbind asks with NULL) with the
 * DefaultReadCommunity setting, cut to 35 characters, in a buffer that every
 * block it prepares shares. Call it again before each read of the block. */
TW_API void snmp_init(SNMP_MSG *msg, int count);
/* As snmp_init with the text at msg->community.data, cut to 43 characters,
 * in a second shared buffer. */
TW_API void snmp_init2(SNMP_MSG *msg, int count);
/* Sets the gmain target from a leading character, the host name or dotted
 * address, and optionally a space and anything after it: 1 resolved, 0 not
 * (GetIP then gives the cut text). The look-up needs a WinsockStart. */
TW_API int SetIP2(const char *host);
/* The dotted address that SetIP2 resolved; valid until the next SetIP2. */
TW_API const char *GetIP(void);
/* Reads count variables (0..10, the count snmp_init prepared the block with)
 * from the SetIP2 target; each answer type must equal vars[i].type. Octet
 * answers (types 4, 64, 68) go to octets, whole up to 1500 bytes, every other
 * type to intValue (INTEGER signed, Counter32, Gauge32 and TimeTicks
 * unsigned). 0 ok; the answer's error-status (vars untouched); 5 failure
 * (also a count out of range, an octet answer over vars[i].octets->capacity);
 * a resolver code on the IPv6-aware road. A count below the block's gives 5
 * with nothing sent: only the read's first count varbinds get value buffers,
 * and an octet answer to a varbind beyond them would be written through its
 * octets pointer, which the caller does not supply. A count above the
 * block's gives 5 after a whole exchange: the request asks only for the
 * block's variables, and the answer has no value for the further entries. */
TW_API int gmain(SNMP_MSG *msg, GMAIN_VAR *vars, int count);
/* As gmain from host, without the type test: integer answers (types 1, 2, 65,
 * 66, 67) go to intValue, octets (4, 64, 68) to octets; other types leave
 * their entry as it was. */
TW_API int gmain2(SNMP_MSG *msg, GMAIN_VAR *vars, int count, const char *host);
/* As gmain2 with a wait of timeoutSeconds (0..3600, else 2). */
TW_API int gmain2_timeout(SNMP_MSG *msg, GMAIN_VAR *vars, int count, const char *host, int timeoutSeconds);

/* ---- Web interface ------------------------------------------------------------ */

/* Sets count records through the device web interface (HTTPS, port 443):
 * 0 all set (or no entry in the answer), else the web-interface codes above;
 * 1098 and nothing sent when a record's type is not 1..3; 99 for count 0.
 * The device's certificate is checked (system CAs and the
 * CertificateAuthorityFile setting; VerifyDeviceCertificate 0 turns checking
 * off); user and password go out only after a 401, never by Basic. The
 * web-interface requests follow redirects (HTTPS to HTTPS only) and never
 * carry the credentials to another host name or port. */
TW_API int SetMibViaHttps(SET_MIB_ITEM *items, int count, const char *host, const char *user,
                          const char *password);
/* The HTTP status of the password check: 200 when the device accepted, 401
 * when it refused the credentials, 99 or 1000 when no answer came. */
TW_API int ConfirmPasswordViaHttps(const char *host, const char *user, const char *password);
/* A load that sends a set over HTTPS when the device reports the web
 * interface (asked by an SNMP get at every such load), else the ordinary
 * Load. After an HTTPS set that got an answer, each answered item holds type
 * 2 with its result code (0 set, 1001..1006, 1099) and the answer's key as
 * its OID. reserved is not read; user and password only on the HTTPS road. */
TW_API int LoadSnmpOrHttps(SNMP *handle, int reserved, const char *user, const char *password);
/* GetSetMIBs loading through LoadSnmpOrHttps. */
TW_API int GetSetMIBsSnmpOrHttps(MIB_REQUEST *request, int reserved, const char *user, const char *password);
/* GetSetMIBsV6 loading through LoadSnmpOrHttps. */
TW_API int GetSetMIBsV6SnmpOrHttps(MIB_REQUEST *request, int reserved, const char *user, const char *password);

#ifdef __cplusplus
}
#endif

#endif /* TARNWICK_H */
