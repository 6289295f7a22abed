// Message codes the platform defines.
#pragma once

#include <SupportDefs.h>

enum {
    B_KEY_DOWN = '_KYD',
    B_KEY_UP = '_KYU',
    B_UNMAPPED_KEY_DOWN = '_UKD',
    B_UNMAPPED_KEY_UP = '_UKU',
    B_MODIFIERS_CHANGED = '_MCH',
    B_MOUSE_DOWN = '_MDN',
    B_MOUSE_UP = '_MUP',
    B_MOUSE_MOVED = '_MMV',
    B_NODE_MONITOR = 'NDMN',
    B_QUIT_REQUESTED = '_QRQ',
};
