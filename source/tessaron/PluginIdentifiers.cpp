/*
 * Builds the identifier table once and shares it from then on.
 */
#include "tessaron/PluginIdentifiers.h"

const PluginIdentifiers& pluginIds()
{
    static const PluginIdentifiers ids;
    return ids;
}
