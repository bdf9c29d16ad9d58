// The floor of a program's start in the terminal: ncurses started as the
// terminal front end starts it, one screen drawn (the start screen's title
// and a few lines), then nothing until a key or a signal ends it.
#include <curses.h>

#include <clocale>

int main()
{
    std::setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    curs_set(0);
    mvaddstr(0, 0, "== Start ==");
    mvaddstr(1, 0, "> Compose");
    mvaddstr(2, 0, "  Inbox");
    mvaddstr(3, 0, "  Configure");
    mvaddstr(13, 0, "softkeys: [Menu]");
    refresh();
    getch();
    endwin();
    return 0;
}
