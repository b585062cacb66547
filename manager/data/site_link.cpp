// The do-nothing site link.
#include "data/site_link.h"

SiteLink& NoSiteLink() {
    static SiteLink link;
    return link;
}
