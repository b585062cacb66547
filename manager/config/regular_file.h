// The management program opens files by name through the platform's regular-file opener.
#pragma once

#include "platform/regular_qfile.h"

using platform::OpenRegularFile;
using platform::ReadRegularFile;
