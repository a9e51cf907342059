# Calls per second in all against threads, library and floor.
# usage: gnuplot -e "data='DATA'; out='OUT.svg'" plot.gnuplot
set terminal svg size 640,400 dynamic font "sans,12"
set output out
set title "Calls per second, all threads together"
set xlabel "threads"
set ylabel "million calls per second"
set key top left
set grid
plot data using 1:($2/1e6) with linespoints title "library", \
     data using 1:($3/1e6) with linespoints title "floor (format, malloc, copy, free)"
