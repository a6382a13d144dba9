// Reading the Binary form (being written).
#include "vcl/FormFormat.h"

namespace vcl {

void ObjectBinaryToText(TStream&, TStream&) { throw EReadError("ObjectBinaryToText is not available yet"); }

}  // namespace vcl
