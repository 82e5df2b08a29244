/* Makes every outgoing TCP connect of the process fail with EACCES, as a local firewall or
   security policy does, so the gateway tests can see how such a refusal reaches the client. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <sys/socket.h>

int connect(int fd, const struct sockaddr* address, socklen_t length) {
    static int (*real)(int, const struct sockaddr*, socklen_t);
    if (!real) real = (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "connect");
    if (address && (address->sa_family == AF_INET || address->sa_family == AF_INET6)) {
        errno = EACCES;
        return -1;
    }
    return real(fd, address, length);
}
