// Keeps the kernel library non-empty before any kernel exists.
namespace quarnel::kernels {
int library_marker = 0;
}
