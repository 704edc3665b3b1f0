#include "shell/captcha_picture.h"

#include <string>

#include "platform/services/files.h"
#include "platform/services/http.h"
#include "shared/shared_state.h"

namespace corvanta {

void fetch_captcha_picture(Control& box) {
    const HttpResult reply = http_get(shared_state().endpoints.base_url + "images/gb2.php");
    std::string path;
    const std::string folder = private_temp_folder();
    if (!reply.body.empty() && !folder.empty()) {
        path = join_path(folder, "captcha_" + box.window().name());
        if (!replace_file(path, reply.body, 0600)) path.clear();
    }
    // The file keeps its name from one code to the next: the box lets go of it first, so that it
    // reads the new picture instead of keeping the old one.
    Pictures pictures = box.pictures();
    pictures.normal.clear();
    box.set_pictures(pictures);
    pictures.normal = path;
    box.set_pictures(pictures);
}

}  // namespace corvanta
