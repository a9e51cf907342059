/*
 * The thread ledger's control: starts a thread and, with "join", joins it;
 * with "leave", lets it run on. Under the ledger the second must fail.
 */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static void *wait_a_little(void *unused) {
  (void)unused;
  const struct timespec millisecond = {0, 1000000};
  (void)nanosleep(&millisecond, NULL);
  return NULL;
}

int main(int argc, char **argv) {
  if (argc != 2 || (strcmp(argv[1], "join") != 0 && strcmp(argv[1], "leave") != 0)) {
    (void)fputs("usage: orvane-thread-ledger-control join|leave\n", stderr);
    return 2;
  }
  pthread_t thread;
  if (pthread_create(&thread, NULL, wait_a_little, NULL) != 0) {
    return 1;
  }
  if (strcmp(argv[1], "join") == 0) {
    (void)pthread_join(thread, NULL);
  }
  return 0;
}
