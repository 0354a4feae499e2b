#pragma once

// The data file's mechanics, a header for each: what a save throws, reading
// with identity and hash, the durable replace, the write in place of a file
// with several names, the copies kept aside, and the clean-up after a
// killed save.
#include "store/file_reading.h"
#include "store/kept_copies.h"
#include "store/replace_file.h"
#include "store/save_error.h"
#include "store/stale_temporaries.h"
#include "store/write_in_place.h"
