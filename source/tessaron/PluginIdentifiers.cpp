#include "tessaron/PluginIdentifiers.h"

const PluginIdentifiers& pluginIds()
{
    static const auto* const ids = new PluginIdentifiers;
    return *ids;
}
