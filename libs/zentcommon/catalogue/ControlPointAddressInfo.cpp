#include "zentcommon/catalogue/ControlPointAddressInfo.h"

#include "ostrum/base/Log.h"

namespace zentcommon
{

status_t ControlPointAddressInfo::SetFromString(std::string_view text)
{
    WriteLogLine(__FILE__, "zentcommon::ControlPointAddressInfo::SetFromString", __LINE__, LogLevel::Warning,
                 "ControlPointAddressInfo::SetFromString not implemented!  Can not parse [%.*s]\n",
                 static_cast<int>(text.size()), text.data());
    return kUnimplemented;
}

} // namespace zentcommon
