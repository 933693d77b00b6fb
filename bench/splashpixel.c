/*
 * Times a program from its start to the first pixel of its splash screen on an X display:
 * starts PROGRAM, reads the pixel at X,Y of the root window until it has the colour RRGGBB,
 * prints the milliseconds that took, and kills the program.
 *
 *     splashpixel RRGGBB X Y PROGRAM [ARGUMENTS...]     (the display from DISPLAY)
 *
 * Part of bench/splash; built by it.
 */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return (double)time.tv_sec * 1e3 + (double)time.tv_nsec / 1e6;
}

int main(int argc, char **argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: splashpixel RRGGBB X Y PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const unsigned long colour = strtoul(argv[1], NULL, 16);
    const int x = atoi(argv[2]);
    const int y = atoi(argv[3]);
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "splashpixel: cannot open the display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);

    const double start = now();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[4], argv + 4);
        _exit(127);
    }
    int status = 1;
    for (;;) {
        XImage *image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        const unsigned long pixel = image ? XGetPixel(image, 0, 0) & 0xffffff : 0;
        if (image)
            XDestroyImage(image);
        if (pixel == colour) {
            printf("%.1f\n", now() - start);
            status = 0;
            break;
        }
        if (waitpid(child, NULL, WNOHANG) == child) {
            fprintf(stderr, "splashpixel: %s ended before its splash was shown\n", argv[4]);
            XCloseDisplay(display);
            return 1;
        }
        if (now() - start > 30000) {
            fprintf(stderr, "splashpixel: no splash within 30 s\n");
            break;
        }
    }
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
    XCloseDisplay(display);
    return status;
}
