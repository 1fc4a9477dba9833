// Construction order of the process-wide objects when the library loads.
// GCC runs init_priority objects and constructor functions in ascending
// order across translation units and destroys them in reverse, which is the
// order a Windows DLL gets from its single link order.
#ifndef TARNWICK_PLATFORM_LOAD_ORDER_H
#define TARNWICK_PLATFORM_LOAD_ORDER_H

#define TW_LOAD_ORDER_REGISTRY 1000   // the release of the registry file's cache
#define TW_LOAD_ORDER_TEXTS 1100      // web-interface text constants
#define TW_LOAD_ORDER_APP 1200        // theApp
#define TW_LOAD_ORDER_DBGOUT_A 1300   // theDbgOutA
#define TW_LOAD_ORDER_DBGOUT_W 1310   // theDbgOutW
#define TW_LOAD_ORDER_LEGACY 1400     // the gmain family's two texts
#define TW_LOAD_ORDER_DLL_ENTRY 1500  // the class library's module start-up

#define TW_PROCESS_OBJECT(order) __attribute__((init_priority(order)))

#endif
