#pragma once
// Test support: a proxy page as PHP itself would print it, computed by the PHP interpreter from the
// page's own JSON line; an independent witness of the print_r layout.
#include <string>

#include "support/file_witness.h"

namespace corvanta::testing {

// The first line of `page` (the provider's JSON), a line feed, then PHP's print_r of the response
// object in it; "not JSON" when PHP cannot decode the line.
inline std::string php_printed_page(const std::string& page) {
    return output_about_file(
        "php -r '$l = explode(\"\\n\", file_get_contents($argv[1]), 2); $o = json_decode($l[0]);"
        "if (!is_object($o)) { echo \"not JSON\"; exit; }"
        "foreach ($o as $k => $v) if ($k != \"sign\") { echo $l[0], \"\\n\"; print_r($v); }'",
        page);
}

}  // namespace corvanta::testing
