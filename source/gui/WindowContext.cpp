/*
 * Hands out one shared, constant WindowContext, built on the first call.
 */
#include "gui/WindowContext.h"

const WindowContext& WindowContext::get()
{
    static const WindowContext context;
    return context;
}
