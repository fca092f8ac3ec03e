/* A steady source for the job benchmark: writes the first TOTAL bytes of SOURCE into the
 * named pipe PIPE at RATE MB/s (MB = 10^6 bytes), in pieces of PIECE bytes, each at its own
 * absolute time from the moment a reader opened the pipe (clock_nanosleep with
 * TIMER_ABSTIME, so that a late wake-up does not shift the pieces after it), the way a
 * device delivers a file at its speed. A piece is read from SOURCE before its time comes.
 * When the reader falls behind, the writes wait for it and the pieces after that go out as
 * soon as their times have passed.
 *
 *   paced_feeder SOURCE PIPE RATE PIECE TOTAL REPORT [PACED]
 *
 * With PACED, only the first PACED bytes keep the rate; the rest goes out as fast as the
 * reader takes it, as a source that speeds up in the middle (a file whose first part came
 * from a slow disk and whose rest sits in the page cache).
 *
 * At the end it writes one line to the file REPORT: the bytes written, the seconds from the
 * reader's open to the last write, its own processor time in seconds (user + system, from
 * getrusage) and the number of pieces that went out more than one piece's time late.
 * Exit code 0 when every byte was written, 1 otherwise, 2 for wrong arguments. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

static long long nanoseconds(const struct timespec *time) {
    return (long long)time->tv_sec * 1000000000LL + time->tv_nsec;
}

static struct timespec timespecOf(long long ns) {
    struct timespec time;
    time.tv_sec = (time_t)(ns / 1000000000LL);
    time.tv_nsec = (long)(ns % 1000000000LL);
    return time;
}

static double cpuSeconds(void) {
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + (double)usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

/* Reads length bytes at offset of source; short only at its end. */
static ssize_t readPiece(int source, char *buffer, size_t length, off_t offset) {
    size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(source, buffer + done, length - done, offset + (off_t)done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got < 0 ? -1 : (ssize_t)done;
        done += (size_t)got;
    }
    return (ssize_t)done;
}

static int writeAll(int pipe, const char *buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t put = write(pipe, buffer + done, length - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return 0;
        done += (size_t)put;
    }
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 7 && argc != 8) {
        fprintf(stderr, "usage: paced_feeder SOURCE PIPE RATE PIECE TOTAL REPORT [PACED]\n");
        return 2;
    }
    const double rate = atof(argv[3]) * 1e6;
    const long long piece = atoll(argv[4]);
    const long long total = atoll(argv[5]);
    const long long paced = argc == 8 ? atoll(argv[7]) : total;
    if (rate <= 0 || piece <= 0 || total < 0) {
        fprintf(stderr, "paced_feeder: wrong rate, piece or total\n");
        return 2;
    }
    /* A reader that goes away ends the run with EPIPE, not with the signal. */
    signal(SIGPIPE, SIG_IGN);
    const int source = open(argv[1], O_RDONLY);
    char *buffer = malloc((size_t)piece);
    if (source < 0 || !buffer) {
        perror("paced_feeder: source");
        return 1;
    }
    /* Blocks until the reader opens its end. */
    const int pipe = open(argv[2], O_WRONLY);
    if (pipe < 0) {
        perror("paced_feeder: pipe");
        return 1;
    }
    /* A piece larger than the pipe's room would reach the reader in the pipe's own steps
     * rather than at once; root may raise the room beyond pipe-max-size. */
    if (fcntl(pipe, F_GETPIPE_SZ) < piece) fcntl(pipe, F_SETPIPE_SZ, (int)piece);

    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long start = nanoseconds(&now);
    const double interval = (double)piece * 1e9 / rate;
    long long written = 0, late = 0, index = 0;
    int ok = 1;
    while (ok && written < total) {
        const long long want = total - written < piece ? total - written : piece;
        const ssize_t got = readPiece(source, buffer, (size_t)want, (off_t)written);
        if (got != want) {
            fprintf(stderr, "paced_feeder: the source ends before %lld bytes\n", total);
            ok = 0;
            break;
        }
        if (written < paced) {
            const long long due = start + (long long)(interval * (double)index);
            const struct timespec deadline = timespecOf(due);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, NULL) == EINTR) {
            }
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (nanoseconds(&now) - due > (long long)interval) ++late;
        }
        ok = writeAll(pipe, buffer, (size_t)want);
        if (ok) written += want;
        ++index;
    }
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double seconds = (double)(nanoseconds(&now) - start) / 1e9;
    close(pipe);
    close(source);
    free(buffer);
    FILE *report = fopen(argv[6], "w");
    if (report) {
        fprintf(report, "%lld %.6f %.6f %lld\n", written, seconds, cpuSeconds(), late);
        fclose(report);
    }
    return ok && report ? 0 : 1;
}
