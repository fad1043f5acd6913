// The resources are compiled into this library by qt_add_resources; this file only
// gives the library a translation unit of its own.
namespace dyx::resources {
int anchor = 0;
}
