/*
 * Starts empty, and an empty filter yields no entries, so it cancels no navigation.
 */
#include "renderer/url_filter.h"

std::wstring g_urlFilter;
