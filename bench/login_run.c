/* The work of a login run done the plain way, as the yardstick for
 * bench/login_run.sh: read the roster, write the banner, the menu and the
 * prompt, read the reply, copy the chosen template over the exit-information
 * record in place, run the BBS command through sh and wait for it. Its
 * standard output on redirected input and output is byte for byte
 * Marvane's, so the script can hold the two to the same result.
 *     login_run COMMAND...    (in the sysop's directory, RA set)
 * The build gives the banner's texts: -DVERSION_TEXT="..." -DNOTICE="...".
 * Any failure ends it with status 1: the benchmark wants the work done, not
 * its refusals. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { chunk = 256 * 1024, names = 10 };

static char buffer[chunk];

static void fail(void) { _exit(1); }

static void put(char **at, const char *text) {
    size_t length = strlen(text);
    memcpy(*at, text, length);
    *at += length;
}

int main(int argc, char **argv) {
    /* What decides the banner's square: UTF-8 or a '?'. */
    setlocale(LC_CTYPE, "");
    const char *codeset = nl_langinfo(CODESET);
    const char *marker = strcmp(codeset, "UTF-8") == 0 ? "\xE2\x96\xA0 " : "? ";

    /* The roster: lines ending in CR LF, a name and its number per user. */
    int roster = open("MARVANE.DAT", O_RDONLY | O_CLOEXEC);
    if (roster < 0) fail();
    ssize_t size = read(roster, buffer, chunk - 1);
    if (size < 0) fail();
    close(roster);
    buffer[size] = '\0';
    char *name[names];
    int count = 0;
    for (char *line = buffer; count < names && *line;) {
        char *end = strstr(line, "\r\n");
        if (!end) break;
        *end = '\0';
        name[count++] = line;
        char *number = strstr(end + 2, "\r\n");
        if (!number) break;
        line = number + 2;
    }

    /* The banner, the menu and the prompt in one write. */
    char screen[4096];
    char *at = screen;
    put(&at, marker);
    put(&at, "Marvane Version " VERSION_TEXT "\n");
    put(&at, marker);
    put(&at, NOTICE "\n\n");
    for (int k = 0; k < count; ++k) {
        char number[8] = {'(', (char)('0' + (k + 1) / 10), (char)('0' + (k + 1) % 10), ')', ' ', '\0'};
        put(&at, number);
        put(&at, name[k]);
        put(&at, "\n");
    }
    put(&at, "\nSelect The User Number To Login As (ENTER=Quit): ");
    if (write(1, screen, (size_t)(at - screen)) < 0) fail();

    /* The reply a byte at a time: the rest of the input is the BBS's. */
    char typed[16];
    size_t length = 0;
    for (char c; read(0, &c, 1) == 1 && c != '\n' && c != '\r';)
        if (length < sizeof typed - 1) typed[length++] = c;
    typed[length] = '\0';
    char choice[20] = "";
    if (length < 2) strcpy(choice, "0");
    strcat(choice, typed);
    const int quit = strcmp(choice, "0") == 0 || strcmp(choice, "00") == 0;
    at = screen;
    put(&at, typed);
    put(&at, quit ? "\n" : "\nPlease Wait, Loading The BBS..\n");
    if (write(1, screen, (size_t)(at - screen)) < 0) fail();
    if (quit) return 0;

    /* The template over the record, in place. */
    char path[4096];
    strcpy(path, choice);
    strcat(path, ".DAT");
    int from = open(path, O_RDONLY | O_CLOEXEC);
    const char *ra = getenv("RA");
    if (from < 0 || !ra || strlen(ra) > sizeof path - 16) fail();
    strcpy(path, ra);
    strcat(path, "/EXITINFO.BBS");
    int to = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (to < 0) fail();
    for (off_t offset = 0;;) {
        ssize_t got = pread(from, buffer, chunk, offset);
        if (got < 0) fail();
        if (got == 0) break;
        if (pwrite(to, buffer, (size_t)got, offset) != got) fail();
        offset += got;
    }
    if (close(from) != 0 || close(to) != 0) fail();

    /* The BBS, waited for. */
    char command[4096] = "";
    for (int i = 1; i < argc; ++i) {
        if (strlen(command) + strlen(argv[i]) + 2 > sizeof command) fail();
        if (i > 1) strcat(command, " ");
        strcat(command, argv[i]);
    }
    if (system(command) < 0) fail();
    return 0;
}
