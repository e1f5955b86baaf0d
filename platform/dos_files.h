#pragma once

// The DOS file services in one include: record files, text files and the
// result codes they record.

#include "platform/dos_errors.h"
#include "platform/dos_record_file.h"
#include "platform/dos_text_file.h"
