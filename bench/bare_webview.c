/* The floor for the start-up and memory benchmark: a GTK window of the same size as the
 * application's, holding one WebKitWebView that loads the address given as argv[1], and nothing
 * else. Deliberately plain: no user scripts, no settings, no signal handlers beyond quitting. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static void on_destroy(GtkWidget* widget, gpointer data) {
    (void)widget;
    (void)data;
    gtk_main_quit();
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 780);
    gtk_window_set_title(GTK_WINDOW(window), "bench-bare-webview");
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);

    /* The window takes ownership of the floating web view reference. */
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
