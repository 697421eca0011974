import static org.tarn_grp.lumenprobe.util.predicates.quorvex.NativeApi.*;

/**
 * Destroying many live environments from Java: for each count L, L
 * environments are made (each with an integer variable x, a function f from
 * integers to integers and the term f(x), built through the binding's
 * qorv_make_uif), then destroyed one by one; the table gives the wall-clock
 * time per make_uif call and per destroy. Both should cost the same
 * whatever L.
 *
 * usage: java -Djava.library.path=DIR -cp quorvex.jar:env_destroy_bench.jar EnvDestroyBench [L ...]
 */
public final class EnvDestroyBench {
    static final int INT = 2;

    private EnvDestroyBench() { }

    public static void main(String[] args) {
        int[] counts = {1, 100, 1000, 10000};
        if (args.length > 0) {
            counts = new int[args.length];
            for (int i = 0; i < args.length; i++) {
                counts[i] = Integer.parseInt(args[i]);
            }
        }
        System.out.printf("wall-clock microseconds per call%n%8s %10s %10s %10s%n", "live", "make_uif", "destroy",
                "total s");
        // Warm-up: the first calls of a method run interpreted.
        for (int i = 0; i < 20; i++) {
            run(100, false);
        }
        for (int live : counts) {
            run(live, true);
        }
    }

    static void run(int live, boolean print) {
        long[] envs = new long[live];
        long uifNanos = 0;
        for (int i = 0; i < live; i++) {
            long e = qorv_create_env();
            long x = qorv_make_variable(e, qorv_declare_variable(e, "x", INT));
            long f = qorv_declare_uif(e, "f", INT, 1, new int[] {INT});
            long t0 = System.nanoTime();
            long fx = qorv_make_uif(e, f, new long[] {x});
            uifNanos += System.nanoTime() - t0;
            if (fx == 0) {
                throw new IllegalStateException("f(x) not made");
            }
            envs[i] = e;
        }
        long t0 = System.nanoTime();
        for (long e : envs) {
            qorv_destroy_env(e);
        }
        long destroyNanos = System.nanoTime() - t0;
        if (print) {
            System.out.printf("%8d %10.2f %10.2f %10.2f%n", live, uifNanos / 1e3 / live, destroyNanos / 1e3 / live,
                destroyNanos / 1e9);
        }
    }
}
