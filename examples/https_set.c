/* Writes one value through a device's web interface (HTTPS, JSON).
 *
 *   https_set HOST USER PASSWORD OID TYPE VALUE
 *
 * TYPE is int, string or hex. The user name and password are offered only
 * when the device asks for them. */
#include <stdio.h>
#include <string.h>

#include "tarnwick.h"

int main(int argc, char **argv) {
    SET_MIB_ITEM item;
    int rc;

    if (argc < 7) {
        fprintf(stderr, "usage: %s HOST USER PASSWORD OID int|string|hex VALUE\n", argv[0]);
        return 2;
    }
    item.oid = argv[4];
    item.type = strcmp(argv[5], "int") == 0 ? 1 : strcmp(argv[5], "string") == 0 ? 2 : strcmp(argv[5], "hex") == 0 ? 3 : 0;
    item.value = argv[6];

    rc = SetMibViaHttps(&item, 1, argv[1], argv[2], argv[3]);
    switch (rc) {
    case 0: printf("set %s = %s\n", item.oid, item.value); break;
    case 99: printf("the request was not sent\n"); break;
    case 401: printf("the device refused the credentials\n"); break;
    case 1000: printf("an HTTPS step failed (unreachable, or certificate refused)\n"); break;
    case 1098: printf("unknown type %s\n", argv[5]); break;
    default:
        if (rc >= 1001 && rc <= 1006) printf("the device reported code %d\n", 1000 - rc);
        else if (rc == 1099) printf("the device reported another code\n");
        else printf("HTTP status %d\n", rc);
    }
    return rc == 0 ? 0 : 1;
}
