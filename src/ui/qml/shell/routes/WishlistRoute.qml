import Vorrata
import Vorrata.App

WishlistScreen {
    wishlist: Wishlist
    outlets: WishlistShop
    navigator: WindowState
}
